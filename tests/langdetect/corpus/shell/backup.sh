for db in $(psql -At -c "select datname from pg_database where not datistemplate"); do
  pg_dump "$db" | gzip > "/backups/${db}-$(date +%F).sql.gz"
  if [ $? -ne 0 ]; then
    echo "backup of $db failed" >&2
  fi
done
find /backups -name '*.sql.gz' -mtime +14 -delete
