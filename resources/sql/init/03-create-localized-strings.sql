CREATE TABLE "titles" (
    "title_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade
);
CREATE TABLE "localized_titles" (
    "string_id" integer primary key not null,
    "title_id" integer not null references "titles"("title_id") on delete cascade,
    "locale" text not null default 'en',
    "value" text not null default ''
);
CREATE TABLE "descriptions" (
    "description_id" integer primary key not null,
    "package_id" integer not null references "packages"("package_id") on delete cascade
);
CREATE TABLE "localized_descriptions" (
    "string_id" integer primary key not null,
    "description_id" integer not null references "descriptions"("description_id") on delete cascade,
    "locale" text not null default 'en',
    "value" text not null default ''
);
UPDATE "registry_meta" SET "meta_value" = '3' WHERE "meta_key" == 'version';
