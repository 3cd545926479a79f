-- Packages registered before this script have no sizes; -1 means absent.
ALTER TABLE "packages" ADD COLUMN "install_size" integer not null default -1;
ALTER TABLE "packages" ADD COLUMN "download_size" integer not null default -1;
UPDATE "registry_meta" SET "meta_value" = '7' WHERE "meta_key" == 'version';
