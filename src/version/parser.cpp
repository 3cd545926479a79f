/*
 * Parses semantic-version text one character at a time with a table-driven state machine over five
 * parts: major, minor, patch, pre-release and build. Each state's rule lists the separators that
 * move it to a next part, and gives the check that every other character must pass. Pre-release
 * and build identifiers are pushed into the result when a separator or the end of the text closes
 * them. finish converts the three numbers, and every failure throws Parse_error.
 */
#include "version/parser.h"

#include "version/parse_error.h"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

namespace version {

namespace {

// The values index both stateRules and targets, so their order must match the table rows.
enum class Part { Major = 0, Minor, Patch, Prerelease, Build };

enum class Action { None, PushPrerelease, PushBuild };

struct Transition {
    char separator;
    Part next;
    Action action;
};

enum class CharacterCheck { Number, Identifier };

struct StateRule {
    CharacterCheck check;
    // Two slots, since no state leaves on more than two separators.
    std::array<std::optional<Transition>, 2> transitions;
};

// One rule per part, indexed by Part. A separator a state has no transition
// for is an ordinary character there and fails its character check.
constexpr std::array<StateRule, 5> stateRules{{
    {CharacterCheck::Number, {Transition{'.', Part::Minor, Action::None}, std::nullopt}},
    {CharacterCheck::Number, {Transition{'.', Part::Patch, Action::None}, std::nullopt}},
    {CharacterCheck::Number,
     {Transition{'-', Part::Prerelease, Action::None}, Transition{'+', Part::Build, Action::None}}},
    {CharacterCheck::Identifier,
     {Transition{'.', Part::Prerelease, Action::PushPrerelease},
      Transition{'+', Part::Build, Action::None}}},
    {CharacterCheck::Identifier, {Transition{'.', Part::Build, Action::PushBuild}, std::nullopt}},
}};

struct CharacterRange {
    char first;
    char last;
};

// The hyphen is an identifier character: only Patch moves to the pre-release on '-', while
// Prerelease and Build keep it as text.
constexpr std::array<CharacterRange, 4> identifierCharacters{{
    {'0', '9'},
    {'A', 'Z'},
    {'a', 'z'},
    {'-', '-'},
}};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isDigitsOnly(const std::string& text)
{
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

[[noreturn]] void throwInvalidCharacter(char c)
{
    throw Parse_error(std::string("invalid character encountered: ") + c);
}

int toNumber(const std::string& text)
{
    // A part never reached or left blank lands here, as the patch of "1.2" does.
    if (text.empty())
        throw Parse_error("invalid stoi argument");
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digit strings reach this point, so this is a value above the int range, such as
    // "2147483648".
    if (error == std::errc::result_out_of_range)
        throw Parse_error("stoi argument out of range");
    if (error != std::errc{} || end != text.data() + text.size())
        throw Parse_error("invalid stoi argument");
    return value;
}

// The state of one parse: the text collected per part and the result so far.
class ParseRun {
public:
    void feed(char c)
    {
        const StateRule& rule = stateRules[index(state)];
        for (const std::optional<Transition>& transition : rule.transitions) {
            if (transition && transition->separator == c) {
                runAction(transition->action);
                // previous tells pushBuild whether a pre-release identifier is still open.
                previous = state;
                state = transition->next;
                return;
            }
        }
        std::string& target = targets[index(state)];
        if (rule.check == CharacterCheck::Number)
            checkNumberCharacter(target, c);
        else
            checkIdentifierCharacter(c);
        target.push_back(c);
    }

    Parsed_version finish()
    {
        // Closes the identifier still open at the end of the text; an empty one, as in "1.2.3-",
        // throws.
        if (state == Part::Prerelease)
            pushPrerelease();
        else if (state == Part::Build)
            pushBuild();
        result.major = toNumber(targets[index(Part::Major)]);
        result.minor = toNumber(targets[index(Part::Minor)]);
        result.patch = toNumber(targets[index(Part::Patch)]);
        return std::move(result);
    }

private:
    static std::size_t index(Part part) { return static_cast<std::size_t>(part); }

    static void checkNumberCharacter(const std::string& target, char c)
    {
        if (!isDigit(c))
            throwInvalidCharacter(c);
        // Refuses any digit after a leading zero: "01" fails on its "1", while "0" alone passes.
        if (!target.empty() && target.front() == '0')
            throw Parse_error("leading 0 not allowed");
    }

    static void checkIdentifierCharacter(char c)
    {
        for (const CharacterRange& range : identifierCharacters) {
            if (c >= range.first && c <= range.last)
                return;
        }
        throwInvalidCharacter(c);
    }

    void runAction(Action action)
    {
        if (action == Action::PushPrerelease)
            pushPrerelease();
        else if (action == Action::PushBuild)
            pushBuild();
    }

    void pushPrerelease()
    {
        std::string& target = targets[index(Part::Prerelease)];
        if (target.empty())
            throw Parse_error("version identifier cannot be empty");
        Identifier_type type = Identifier_type::Alphanumeric;
        if (isDigitsOnly(target)) {
            // "0" is a valid numeric identifier and "01" is not; "0a" stays alphanumeric and keeps
            // its zero.
            if (target.size() > 1 && target.front() == '0')
                throw Parse_error("numeric identifiers cannot have leading 0");
            type = Identifier_type::Numeric;
        }
        result.prerelease.push_back({std::move(target), type});
        // Clearing after the move gives the next identifier a known empty start.
        target.clear();
    }

    void pushBuild()
    {
        // The first build identifier follows the pre-release part directly,
        // whose last identifier is still pending.
        if (previous == Part::Prerelease)
            pushPrerelease();
        std::string& target = targets[index(Part::Build)];
        if (target.empty())
            throw Parse_error("version identifier cannot be empty");
        result.build.push_back(std::move(target));
        target.clear();
    }

    std::array<std::string, 5> targets;
    Part state = Part::Major;
    Part previous = Part::Major;
    Parsed_version result;
};

} // namespace

Parsed_version Parser::parse(const std::string& text) const
{
    // A fresh run per call keeps Parser free of state between parses.
    ParseRun run;
    for (char c : text)
        run.feed(c);
    return run.finish();
}

} // namespace version
