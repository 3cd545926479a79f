CREATE TABLE "repository_push" (
    "package_name" text not null primary key
);
CREATE TABLE "repository_push_priority" (
    "priority" integer not null
);
UPDATE "registry_meta" SET "meta_value" = '11' WHERE "meta_key" == 'version';
