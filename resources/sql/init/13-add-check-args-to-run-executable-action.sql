ALTER TABLE "run_executable_actions" ADD COLUMN "check_args" text default null;
UPDATE "registry_meta" SET "meta_value" = '13' WHERE "meta_key" == 'version';
