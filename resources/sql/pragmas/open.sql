-- Applied every time an existing registry is opened.
PRAGMA integrity_check;
PRAGMA trusted_schema = OFF;
PRAGMA foreign_keys = ON;
