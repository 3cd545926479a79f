#pragma once

// Every kind's executor, for the functions that choose one by the action.
#include "act/program_actions.h"
#include "act/win/driver_actions.h"
#include "act/win/event_actions.h"
#include "act/win/registry_value_actions.h"
#include "act/win/service_actions.h"
#include "act/win/shortcut_actions.h"
#include "act/win/special_directory_actions.h"
