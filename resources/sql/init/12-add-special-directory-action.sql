CREATE TABLE "special_directory_actions" (
    "action_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "path" text not null,
    "user_writable" integer not null default 0,
    "remove" integer not null default 0
);
UPDATE "registry_meta" SET "meta_value" = '12' WHERE "meta_key" == 'version';
