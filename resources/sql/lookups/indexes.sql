-- Applied every time a registry is opened, after its schema is up to date.
-- Indexes change no row and no schema version: a registry that a program
-- without them wrote gets them at its next opening, and one that has them
-- still opens with such a program, which keeps them up to date as it writes.
-- Every column that refers to another table's row: looking a package's rows
-- up, and deleting a package with everything that refers to it, then read
-- the rows of that package instead of whole tables.
CREATE INDEX IF NOT EXISTS "installed_info_by_package_id" ON "installed_info"("package_id");
CREATE INDEX IF NOT EXISTS "repository_info_by_package_id" ON "repository_info"("package_id");
CREATE INDEX IF NOT EXISTS "dependencies_by_package_id" ON "dependencies"("package_id");
CREATE INDEX IF NOT EXISTS "titles_by_package_id" ON "titles"("package_id");
CREATE INDEX IF NOT EXISTS "localized_titles_by_title_id" ON "localized_titles"("title_id");
CREATE INDEX IF NOT EXISTS "descriptions_by_package_id" ON "descriptions"("package_id");
CREATE INDEX IF NOT EXISTS "localized_descriptions_by_description_id" ON "localized_descriptions"("description_id");
CREATE INDEX IF NOT EXISTS "files_by_package_id" ON "files"("package_id");
CREATE INDEX IF NOT EXISTS "win_startmenu_shortcut_actions_by_package_id" ON "win_startmenu_shortcut_actions"("package_id");
CREATE INDEX IF NOT EXISTS "win_desktop_shortcut_actions_by_package_id" ON "win_desktop_shortcut_actions"("package_id");
CREATE INDEX IF NOT EXISTS "win_driver_actions_by_package_id" ON "win_driver_actions"("package_id");
CREATE INDEX IF NOT EXISTS "win_service_actions_by_package_id" ON "win_service_actions"("package_id");
CREATE INDEX IF NOT EXISTS "win_registry_actions_by_package_id" ON "win_registry_actions"("package_id");
CREATE INDEX IF NOT EXISTS "win_set_event_actions_by_package_id" ON "win_set_event_actions"("package_id");
CREATE INDEX IF NOT EXISTS "mac_service_actions_by_package_id" ON "mac_service_actions"("package_id");
CREATE INDEX IF NOT EXISTS "mac_package_actions_by_package_id" ON "mac_package_actions"("package_id");
CREATE INDEX IF NOT EXISTS "run_executable_actions_by_package_id" ON "run_executable_actions"("package_id");
CREATE INDEX IF NOT EXISTS "debug_message_actions_by_package_id" ON "debug_message_actions"("package_id");
CREATE INDEX IF NOT EXISTS "special_directory_actions_by_package_id" ON "special_directory_actions"("package_id");
CREATE INDEX IF NOT EXISTS "postponed_pkg_to_install_by_operation_id" ON "postponed_pkg_to_install"("operation_id");
CREATE INDEX IF NOT EXISTS "postponed_pkg_to_uninstall_by_operation_id" ON "postponed_pkg_to_uninstall"("operation_id");
-- The lookups by name: the packages of a name, and those that depend on it.
CREATE INDEX IF NOT EXISTS "packages_by_name" ON "packages"("name");
CREATE INDEX IF NOT EXISTS "dependencies_by_dependency_name" ON "dependencies"("dependency_name");
