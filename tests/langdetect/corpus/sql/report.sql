-- Monthly revenue per region
SELECT r.name,
       SUM(o.total) AS revenue
FROM orders o
JOIN regions r ON r.id = o.region_id
WHERE o.created_at >= DATE '2026-01-01'
GROUP BY r.name
ORDER BY revenue DESC
LIMIT 10;
