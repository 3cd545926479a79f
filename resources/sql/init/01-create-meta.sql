CREATE TABLE "registry_meta" (
    "meta_key" text not null,
    "meta_value" text not null
);
INSERT INTO "registry_meta" ("meta_key", "meta_value") VALUES ('version', '1');
