-- Wadrin Rate: the cluster guard.
--
-- Run once, as an administrator, on a hotel database that lives on a MariaDB Galera cluster,
-- in the hotel database:
--
--     mariadb -u root -p hotel < cluster-guard.sql
--
-- It gives DailyRate at most one row per date. The posting lock of the rent poster holds on one
-- server only; on a cluster, two workstations connected to different nodes could otherwise both
-- post the same date. With this key the second posting of a date conflicts with the first in the
-- database itself and is rolled back whole, so the date is posted exactly once. Without it, a
-- poster connected to a cluster refuses to post.
--
-- The poster's own database user needs no new rights for this. It works on a single server too.
--
-- The key cannot be added while DailyRate holds a date twice (left by earlier programs): the
-- statement then fails with "Duplicate entry '<date>' for key 'DailyRate_one_row_per_date'" and
-- changes nothing. The first statement below lists such dates; the README says how to clear them.

SELECT XDate AS date_posted_more_than_once, COUNT(*) AS marker_rows
FROM DailyRate
GROUP BY XDate
HAVING COUNT(*) > 1;

ALTER TABLE DailyRate ADD UNIQUE KEY DailyRate_one_row_per_date (XDate);
