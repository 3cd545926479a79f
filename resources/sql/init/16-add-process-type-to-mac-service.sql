ALTER TABLE "mac_service_actions" ADD COLUMN "process_type" text;
UPDATE "registry_meta" SET "meta_value" = '16' WHERE "meta_key" == 'version';
