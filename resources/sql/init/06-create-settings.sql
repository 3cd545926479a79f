-- A key may have several rows: one per element of a list value.
CREATE TABLE "settings" (
    "key" text not null,
    "value" text not null
);
UPDATE "registry_meta" SET "meta_value" = '6' WHERE "meta_key" == 'version';
