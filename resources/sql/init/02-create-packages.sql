CREATE TABLE "packages" (
    "package_id" integer primary key not null,
    "type" text not null, -- 'installed' or 'repository'
    "architecture" text not null,
    "homepage" text,
    "license" text,
    "name" text not null,
    "version" text not null
);
CREATE TABLE "installed_info" (
    "info_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "installed_date" text not null,
    "installed_reason" text not null,
    "installed_size" integer not null
);
CREATE TABLE "repository_info" (
    "info_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "location" text not null,
    "size" integer not null
);
CREATE TABLE "dependencies" (
    "dependency_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade,
    "dependency_name" text not null,
    "constraint_operator" text,
    "constraint_version" text
);
UPDATE "registry_meta" SET "meta_value" = '2' WHERE "meta_key" == 'version';
