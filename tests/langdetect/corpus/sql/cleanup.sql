/* Nightly maintenance */
DELETE FROM sessions WHERE last_seen < NOW() - INTERVAL '30 days';
UPDATE users SET active = FALSE WHERE last_login < NOW() - INTERVAL '1 year';
INSERT INTO audit_log (event, created_at) VALUES ('cleanup', NOW());
