CREATE TABLE "pkg_operation_history" (
    "record_id" integer not null primary key,
    "operation" text not null,
    "started" text not null,
    "ended" text default null,
    "frontend" text default null,
    "packages" text default null,
    "success" integer default 0,
    "error" text default null
);
UPDATE "registry_meta" SET "meta_value" = '8' WHERE "meta_key" == 'version';
