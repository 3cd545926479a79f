ALTER TABLE "pkg_operation_history" ADD COLUMN "reboot_required" integer default 0;
UPDATE "registry_meta" SET "meta_value" = '15' WHERE "meta_key" == 'version';
