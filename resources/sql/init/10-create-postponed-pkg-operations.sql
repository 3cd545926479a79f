CREATE TABLE "postponed_pkg_operations" (
    "postponed_id" integer not null primary key,
    "actions_to_run" text default null,
    "actions_to_skip" text default null,
    "dont_run_actions" integer default 0,
    "restart_frontend_cmd" text default null,
    "progress_maximum" integer default 0,
    "progress" integer default 0
);
CREATE TABLE "postponed_pkg_to_install" (
    "install_id" integer primary key not null,
    "operation_id" integer not null references "postponed_pkg_operations"("postponed_id") on delete cascade,
    "pacakge_name" text not null,
    "archive_path" text not null,
    "unpacked_dir" text not null
);
CREATE TABLE "postponed_pkg_to_uninstall" (
    "uninstall_id" integer primary key not null,
    "operation_id" integer not null references "postponed_pkg_operations"("postponed_id") on delete cascade,
    "pacakge_name" text not null
);
UPDATE "registry_meta" SET "meta_value" = '10' WHERE "meta_key" == 'version';
