CREATE TABLE "files" (
    "file_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "root_directory_key" text not null,
    "subpath" text not null,
    "is_link" integer not null default 0
);
UPDATE "registry_meta" SET "meta_value" = '5' WHERE "meta_key" == 'version';
