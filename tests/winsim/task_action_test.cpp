#include "winsim/task_action.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

ScheduledTask taskOf(const QString& path, const QString& arguments)
{
    ScheduledTask task;
    task.name = "VaroZentor_StartupTask_0123";
    task.path = path;
    task.arguments = arguments;
    return task;
}

const QString deleteSelf = R"( && schtasks.exe /delete /tn "VaroZentor_StartupTask_0123" /f")";

} // namespace

TEST(TaskAction, ReadsTheShapesThatRegistrationsWrite)
{
    const struct {
        const char* name;
        QString arguments;
        TaskAction action;
    } cases[] = {
        {"program with arguments", R"(/s /c ""/opt/my apps/zentor" --installdir "/opt/a b" continue-postponed)" + deleteSelf,
         ProgramThenDeleteTask{"/opt/my apps/zentor", R"(--installdir "/opt/a b" continue-postponed)"}},
        {"program without arguments", R"(/s /c ""/opt/zentor" )" + deleteSelf, ProgramThenDeleteTask{"/opt/zentor", ""}},
        {"program whose arguments hold &&", R"(/s /c ""/opt/zentor" a && b)" + deleteSelf,
         ProgramThenDeleteTask{"/opt/zentor", "a && b"}},
        {"recursive removal", R"(/c rmdir "/opt/my apps/zentor-0.9.0" /q /s)",
         FolderRemoval{"/opt/my apps/zentor-0.9.0", true}},
        {"removal of an empty folder", R"(/c rmdir "/opt/x" /q)", FolderRemoval{"/opt/x", false}},
        {"restart", "/c shutdown /r /t 1 /d p:3:2", MachineRestart{"shutdown /r /t 1 /d p:3:2"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto action = readTaskAction(taskOf("cmd.exe", test.arguments));
        ASSERT_TRUE(action.has_value()) << action.error().toStdString();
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
    const struct {
        const char* name;
        QString path;
        QString arguments;
    } cases[] = {
        {"another program", "/bin/sh", "-c true"},
        {"cmd.exe spelt otherwise", "CMD.EXE", R"(/c rmdir "/opt/x" /q /s)"},
        {"another command", "cmd.exe", "/c del /q /opt/x"},
        {"another task deleted", "cmd.exe",
         R"(/s /c ""/opt/zentor" x && schtasks.exe /delete /tn "VaroZentor_StartupTask_9999" /f")"},
        {"no deletion of the task", "cmd.exe", R"(/s /c ""/opt/zentor" continue-postponed")"},
        {"a relative program", "cmd.exe", R"(/s /c ""zentor" x)" + deleteSelf},
        {"a program not in quotes", "cmd.exe", R"(/s /c "/opt/zentor x)" + deleteSelf},
        {"nothing after the program's quotes", "cmd.exe", R"(/s /c ""/opt/zentor"x)" + deleteSelf},
        {"a relative folder", "cmd.exe", R"(/c rmdir "zentor-0.9.0" /q /s)"},
        {"a folder with a quote", "cmd.exe", R"(/c rmdir "/opt/a"b" /q /s)"},
        {"a folder not in quotes", "cmd.exe", "/c rmdir /opt/x /q /s"},
        {"more switches", "cmd.exe", R"(/c rmdir "/opt/x" /q /s /z)"},
        {"two folders", "cmd.exe", R"(/c rmdir "/opt/x" "/etc" /q /s)"},
        {"a shutdown that powers off", "cmd.exe", "/c shutdown /s /t 1"},
        {"nothing at all", "cmd.exe", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto action = readTaskAction(taskOf(test.path, test.arguments));
        ASSERT_FALSE(action.has_value());
        EXPECT_FALSE(action.error().isEmpty());
    }
}
