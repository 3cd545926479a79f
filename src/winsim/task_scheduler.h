#pragma once

#include "winsim/task_store.h"

#include <QHash>
#include <QString>

namespace zentor::winsim {

// One registration's conversation with the Task Scheduler, one call per COM
// method that registering a task takes. Each returns the HRESULT of its
// method, so every failure a caller handles can be produced: the control
// file of the task store names a call here by the name in brackets.
class TaskSchedulerConversation {
public:
    TaskSchedulerConversation();

    HResult coInitialize();                // [CoInitialize]; falseOk when done before
    HResult createTaskService();           // [CoCreateInstance]
    HResult connect();                     // [ITaskService::Connect]
    HResult getRootFolder();               // [ITaskService::GetFolder]
    HResult newTask();                     // [ITaskService::NewTask]
    HResult getRegistrationInfo();         // [ITaskDefinition::get_RegistrationInfo]
    HResult putAuthor(const QString& author); // [IRegistrationInfo::put_Author]
    HResult getSettings();                 // [ITaskDefinition::get_Settings]
    HResult putStartWhenAvailable(bool value);          // [ITaskSettings::put_StartWhenAvailable]
    HResult putDisallowStartIfOnBatteries(bool value);  // [ITaskSettings::put_DisallowStartIfOnBatteries]
    HResult putStopIfGoingOnBatteries(bool value);      // [ITaskSettings::put_StopIfGoingOnBatteries]
    HResult putDeleteExpiredTaskAfter(const QString& duration); // [ITaskSettings::put_DeleteExpiredTaskAfter]
    HResult getTriggers();                 // [ITaskDefinition::get_Triggers]
    HResult createTrigger(TaskTriggerKind kind); // [ITriggerCollection::Create]
    HResult queryBootTrigger();            // [IBootTrigger::QueryInterface]
    HResult queryRegistrationTrigger();    // [IRegistrationTrigger::QueryInterface]
    // [IBootTrigger::put_Delay] and so on, after the trigger's kind.
    HResult putDelay(const QString& duration);
    HResult putStartBoundary(const QString& boundary);
    HResult putEndBoundary(const QString& boundary);
    HResult getActions();                  // [ITaskDefinition::get_Actions]
    HResult createExecAction();            // [IActionCollection::Create]
    HResult queryExecAction();             // [IExecAction::QueryInterface]
    HResult putPath(const QString& path);  // [IExecAction::put_Path]
    HResult putArguments(const QString& arguments); // [IExecAction::put_Arguments]
    HResult deleteTask(const QString& name); // [ITaskFolder::DeleteTask]
    // [ITaskFolder::RegisterTaskDefinition]: stores the definition under the
    // name, replacing a task of that name.
    HResult registerTaskDefinition(const QString& name, const QString& userId, int logonType, int flags);

private:
    // The injected result of the call, else ok.
    HResult call(const QString& name) const;
    // A call that sets one property of the definition when it succeeds.
    template <typename T>
    HResult put(const QString& name, T ScheduledTask::*property, const T& value);
    // The interface of the created trigger, which names its calls.
    QString triggerInterface() const;

    QHash<QString, HResult> failing;
    ScheduledTask definition;
};

} // namespace zentor::winsim
