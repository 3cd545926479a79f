SELECT * FROM PackageMetaData;
