#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <tuple>

// The words in which an action kind is described, once: a specialisation of
// ActionKind for the kind's record (see types/action_kinds/) derives from
// ActionKindOf<Record, Row>, Row being the record of one row of its table,
// and names
//   names     its kind name (the value of "action" in meta/actions.json),
//             its registry table, and the record's name as logs print it,
//   phase     where a batch of actions runs it, ascending (0 unless given),
//   loading   its place among the kinds a package's actions are loaded as,
//             or nothing for a kind that is recorded but never loaded,
//   fields    its fields in the order the actions file's schema checks them,
//             each with its key, its column and the form both hold it in.
// A row record's members follow its table's columns in order, from
// action_id and package_id on: integer columns, flags included, are int, a
// nullable column is an optional, and a member's default is its column's.
// The actions file reader, the row encoder, the loader and the recorder work
// from the descriptions alone: a new kind is its description and its
// executor.
namespace zentor::types {

template <class Record>
struct ActionKind;

enum class Presence { Optional, Required };

// What every description shares; R, Row and the presences shorten its
// field list.
template <class Record, class RowRecord>
struct ActionKindOf {
    using R = Record;
    using Row = RowRecord;
    using enum Presence;
    static constexpr int phase = 0;
};

struct KindNames {
    const char* kind;
    const char* table;
    // "struct zentor::types::" and the record's name: spelled out because
    // the compiler's own type names are mangled.
    const char* record;
};

// Loading reads the kinds' tables in the order of read and lists their
// actions in the order of listed; both count from 0 over the loaded kinds.
struct LoadOrder {
    int read;
    int listed;
};

// The forms a field's value takes in the actions file and in its column.

// As the member's type has it: text as text; a flag as a JSON boolean and a
// column of 1 or 0; a number as a number; a list as a JSON array, in its
// column compact JSON text. An optional column holds the value, never NULL.
struct AsIs {};

// Text whose column holds NULL instead of the empty text.
struct NullWhenEmpty {};

// An icon's index: stored as 0 when it is not above 0; NULL reads as 0.
struct IconIndex {};

// A path that the package gives relative to its installation directory,
// stored with the placeholder "InstallDirectory" in front. Loading puts the
// directory in the placeholder's place and refuses the row, logging the
// refusal followed by the stored path, when the path does not lie inside it.
struct InstallPath {
    const char* refusal;
};

// A list of texts that its column holds joined with the separator, read
// back split at every separator with empty parts kept; an optional column
// holds NULL for the empty list.
struct Joined {
    char separator;
};

// What a word outside the enumeration does to the actions file's object:
// the member keeps its default and reading goes on unless the parse stops,
// or the object yields nothing.
enum class UnknownWord { KeepsDefault, RefusesObject };

// An enumeration as one of its words, in the actions file and in its
// column. A value outside the enumeration is stored as toWord gives it, and a
// stored text that is no word reads as the member's default.
template <class Enum>
struct Word {
    std::optional<Enum> (*fromWord)(const QString&);
    QString (*toWord)(Enum);
    // Recorded for a word outside the enumeration in the actions file.
    const char* error;
    UnknownWord unknown;
};

// A list of enumeration values: a JSON array of words, and the words joined
// with "," in its column. Each item of the actions file that is no word
// records the error and is left out (the object yields nothing when the
// parse stops there); a value without a word is not stored; reading the
// column back, fromWords leaves out what is no word.
template <class Enum>
struct WordList {
    std::optional<Enum> (*fromWord)(const QString&);
    QList<Enum> (*fromWords)(const QStringList&);
    std::optional<QString> (*toWord)(Enum);
    const char* error;
};

// Text that the actions file must give as one of the words (or empty, when
// emptyAllowed); otherwise error followed by the text is recorded, and
// reading goes on with the text unless the parse stops.
template <std::size_t Count>
struct OneOf {
    std::array<const char*, Count> words;
    const char* error;
    bool emptyAllowed;
};

template <class... Words>
constexpr OneOf<sizeof...(Words)> oneOf(const char* error, bool emptyAllowed, Words... words)
{
    return {{words...}, error, emptyAllowed};
}

// The keep-alive conditions of a launchd service: a JSON object of known
// conditions and booleans, kept as its compact JSON text.
struct KeepAliveConditions {};

// A registry value: its data under the field's key and its type word under
// typeKey, in the actions file and in the table alike; the type word chooses
// the value's alternative.
struct RegistryValueData {
    const char* typeKey;
};

// Where a field is stored: one column, two, or none.

template <class Row, class Type>
struct Column {
    const char* name;
    Type Row::*member;
};

template <class Row, class Type>
constexpr Column<Row, Type> column(const char* name, Type Row::*member)
{
    return {name, member};
}

template <class Row>
struct ColumnPair {
    Column<Row, QString> first;
    Column<Row, QString> second;
};

struct NotStored {};

// One member of an action record with its key in the actions file, where
// its table stores it, and the form of both.
template <class Record, class Member, class Stored, class Form>
struct Field {
    const char* key;
    Presence presence;
    Member Record::*member;
    Stored stored;
    Form form;
};

template <class Record, class Member, class Stored, class Form = AsIs>
constexpr Field<Record, Member, Stored, Form> field(const char* key, Presence presence, Member Record::*member,
                                                    Stored stored, Form form = {})
{
    return {key, presence, member, stored, form};
}

} // namespace zentor::types
