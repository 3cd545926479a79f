/*
 * Tests readTaskAction, which turns a scheduled task's program and arguments into one of three
 * actions: run a program and then delete the task, remove a folder, or restart the machine. Tasks
 * come from taskOf with a fixed name, and the program shape must end by deleting exactly that
 * name. Only exact shapes with the program path cmd.exe are accepted. Anything else gives an error
 * text.
 */
#include "winsim/task_action.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// Sets only name, path and arguments; every other field keeps its default.
ScheduledTask taskOf(const QString& path, const QString& arguments)
{
    ScheduledTask task;
    task.name = "VaroZentor_StartupTask_0123";
    task.path = path;
    task.arguments = arguments;
    return task;
}

// The required tail of the program shape: it deletes the task by the name taskOf sets and closes
// the quote opened before the program.
const QString deleteSelf = R"( && schtasks.exe /delete /tn "VaroZentor_StartupTask_0123" /f")";

} // namespace

TEST(TaskAction, ReadsTheShapesThatRegistrationsWrite)
{
    // Quotes around the program are stripped. One space after the closing quote separates it from
    // argumentText, which runs up to the deletion tail, so the bare program gives an empty text. A
    // && inside the arguments stays, because only the final tail is matched. For rmdir, /q alone
    // gives a non-recursive removal and /q /s a recursive one. A restart keeps the command after
    // /c as its text.
    const struct {
        const char* name;
        QString arguments;
        TaskAction action;
    } cases[] = {
        {.name = "program with arguments",
         .arguments = R"(/s /c ""/opt/my apps/zentor" --installdir "/opt/a b" continue-postponed)" + deleteSelf,
         .action = ProgramThenDeleteTask{"/opt/my apps/zentor", R"(--installdir "/opt/a b" continue-postponed)"}},
        {.name = "program without arguments", .arguments = R"(/s /c ""/opt/zentor" )" + deleteSelf,
         .action = ProgramThenDeleteTask{"/opt/zentor", ""}},
        {.name = "program whose arguments hold &&", .arguments = R"(/s /c ""/opt/zentor" a && b)" + deleteSelf,
         .action = ProgramThenDeleteTask{"/opt/zentor", "a && b"}},
        {.name = "recursive removal", .arguments = R"(/c rmdir "/opt/my apps/zentor-0.9.0" /q /s)",
         .action = FolderRemoval{"/opt/my apps/zentor-0.9.0", true}},
        {.name = "removal of an empty folder", .arguments = R"(/c rmdir "/opt/x" /q)",
         .action = FolderRemoval{"/opt/x", false}},
        {.name = "restart", .arguments = "/c shutdown /r /t 1 /d p:3:2",
         .action = MachineRestart{"shutdown /r /t 1 /d p:3:2"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto action = readTaskAction(taskOf("cmd.exe", test.arguments));
        ASSERT_TRUE(action.has_value()) << action.error().toStdString();
        // The variant alternative must match first; then the fields of that alternative are
        // compared.
        ASSERT_EQ(action->index(), test.action.index());
        if (const auto* program = std::get_if<ProgramThenDeleteTask>(&*action)) {
            EXPECT_EQ(program->program, std::get<ProgramThenDeleteTask>(test.action).program);
            EXPECT_EQ(program->argumentText, std::get<ProgramThenDeleteTask>(test.action).argumentText);
        } else if (const auto* removal = std::get_if<FolderRemoval>(&*action)) {
            EXPECT_EQ(removal->folder, std::get<FolderRemoval>(test.action).folder);
            EXPECT_EQ(removal->recursive, std::get<FolderRemoval>(test.action).recursive);
        } else {
            EXPECT_EQ(std::get<MachineRestart>(*action).command, std::get<MachineRestart>(test.action).command);
        }
    }
}

// Nothing is guessed: an action that is not exactly one of the shapes has none.
TEST(TaskAction, RefusesEveryOtherShape)
{
    // The program path must be cmd.exe in exactly that case. A folder must be absolute, cleaned,
    // not the root and free of quotes and NUL. The switches must be exactly as registrations write
    // them, and the only shutdown accepted is the restart form.
    const struct {
        const char* name;
        QString path;
        QString arguments;
    } cases[] = {
        {.name = "another program", .path = "/bin/sh", .arguments = "-c true"},
        {.name = "cmd.exe spelt otherwise", .path = "CMD.EXE", .arguments = R"(/c rmdir "/opt/x" /q /s)"},
        {.name = "another command", .path = "cmd.exe", .arguments = "/c del /q /opt/x"},
        {.name = "another task deleted", .path = "cmd.exe",
         .arguments = R"(/s /c ""/opt/zentor" x && schtasks.exe /delete /tn "VaroZentor_StartupTask_9999" /f")"},
        {.name = "no deletion of the task", .path = "cmd.exe",
         .arguments = R"(/s /c ""/opt/zentor" continue-postponed")"},
        {.name = "a relative program", .path = "cmd.exe", .arguments = R"(/s /c ""zentor" x)" + deleteSelf},
        {.name = "a program not in quotes", .path = "cmd.exe", .arguments = R"(/s /c "/opt/zentor x)" + deleteSelf},
        {.name = "nothing after the program's quotes", .path = "cmd.exe",
         .arguments = R"(/s /c ""/opt/zentor"x)" + deleteSelf},
        {.name = "a relative folder", .path = "cmd.exe", .arguments = R"(/c rmdir "zentor-0.9.0" /q /s)"},
        {.name = "a folder that climbs", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt/x/.." /q /s)"},
        {.name = "a folder named \".\"", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt/x/." /q /s)"},
        {.name = "a folder not cleaned", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt//x/" /q /s)"},
        {.name = "the root folder", .path = "cmd.exe", .arguments = R"(/c rmdir "/" /q /s)"},
        {.name = "a folder with a quote", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt/a"b" /q /s)"},
        // The system would get "/opt" and "/opt/x/..".
        {.name = "a program a NUL cuts short", .path = "cmd.exe",
         .arguments = R"(/s /c ""/opt)" + QString(QChar(0)) + R"(/zentor" x)" + deleteSelf},
        {.name = "a folder a NUL cuts short", .path = "cmd.exe",
         .arguments = R"(/c rmdir "/opt/x/..)" + QString(QChar(0)) + R"(y" /q /s)"},
        {.name = "a folder not in quotes", .path = "cmd.exe", .arguments = "/c rmdir /opt/x /q /s"},
        {.name = "more switches", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt/x" /q /s /z)"},
        {.name = "two folders", .path = "cmd.exe", .arguments = R"(/c rmdir "/opt/x" "/etc" /q /s)"},
        {.name = "a shutdown that powers off", .path = "cmd.exe", .arguments = "/c shutdown /s /t 1"},
        {.name = "nothing at all", .path = "cmd.exe", .arguments = ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto action = readTaskAction(taskOf(test.path, test.arguments));
        ASSERT_FALSE(action.has_value());
        // Every refusal in these cases carries a reason text.
        EXPECT_FALSE(action.error().isEmpty());
    }
}
