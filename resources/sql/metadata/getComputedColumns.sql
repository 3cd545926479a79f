SELECT name FROM pragma_table_xinfo(:table) WHERE hidden = 2;
