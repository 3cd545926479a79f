CREATE TABLE "win_startmenu_shortcut_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "target" text not null,
    "folder" text,
    "icon" text,
    "icon_id" integer default 0,
    "name" text
);
CREATE TABLE "win_desktop_shortcut_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "target" text not null,
    "icon" text,
    "icon_id" integer default 0,
    "name" text
);
CREATE TABLE "win_driver_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "inf" text not null,
    "reboot_required" integer not null default 0
);
CREATE TABLE "win_service_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "target" text not null,
    "name" text not null,
    "display_name" text not null default '',
    "description" text not null default '',
    "startup" text not null default 'disabled',
    "depends" text not null default '',
    "permissions" text not null default ''
);
CREATE TABLE "win_registry_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "entry" text not null,
    "key" text not null,
    "value" text not null,
    "type" text not null,
    "overwrite" integer not null default 0,
    "remove" integer not null default 1
);
CREATE TABLE "win_set_event_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "name" text not null,
    "wait_ms" integer not null default 0,
    "stage" text not null default 'all'
);
CREATE TABLE "mac_service_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "launchd_label" text not null,
    "target" text not null,
    "arguments" text,
    "type" text not null default 'launch_agent',
    "keep_alive" text not null default 'never',
    "run_at_load" integer not null default 0,
    "stdout_path" text,
    "stderr_path" text
);
CREATE TABLE "mac_package_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "package_path" text not null,
    "uninstall_script_path" text not null,
    "target" text not null default '/',
    "reboot_required" integer not null default 0
);
CREATE TABLE "run_executable_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "path" text not null,
    "install_args" text not null,
    "uninstall_args" text not null
);
CREATE TABLE "debug_message_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "text" text not null
);
UPDATE "registry_meta" SET "meta_value" = '4' WHERE "meta_key" == 'version';
