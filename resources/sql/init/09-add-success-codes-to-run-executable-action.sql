ALTER TABLE "run_executable_actions" ADD COLUMN "success_exit_codes" text not null default '[0]';
UPDATE "registry_meta" SET "meta_value" = '9' WHERE "meta_key" == 'version';
