-- keep_alive becomes a plain nullable text column at the end of the table.
CREATE TABLE "mac_service_actions_tmp" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "launchd_label" text not null,
    "target" text not null,
    "arguments" text,
    "type" text not null default 'launch_agent',
    "run_at_load" integer not null default 0,
    "stdout_path" text,
    "stderr_path" text,
    "keep_alive" text
);
INSERT INTO "mac_service_actions_tmp" ("action_id", "package_id", "launchd_label", "target",
    "arguments", "type", "run_at_load", "stdout_path", "stderr_path", "keep_alive")
SELECT "action_id", "package_id", "launchd_label", "target",
    "arguments", "type", "run_at_load", "stdout_path", "stderr_path", "keep_alive"
FROM "mac_service_actions";
DROP TABLE "mac_service_actions";
ALTER TABLE "mac_service_actions_tmp" RENAME TO "mac_service_actions";
ALTER TABLE "mac_service_actions" ADD COLUMN "bootout_on_uninstall" integer not null default 1;
UPDATE "registry_meta" SET "meta_value" = '14' WHERE "meta_key" == 'version';
