#!/usr/bin/env python3
"""javaclient_http.py --build DIR --program APP --jar JAR --java JAVA --database sqlite|postgres

The project's Java desktop client against the test application over HTTP:
the Company sample seeded in a SQLite file of the test's own, or in a
database of the test's own on the server scripts/postgres-fixture started
(dropped at the end); the application started on 127.0.0.1 on a port the
system chose, with that database as the data source "OVTestCompany" and
the initial pages Main and Plain (a page without the applet), until
it prints its URL; then java -cp JAR ClientScenario URL under a time-out,
which must end with status 0 and its "N passed, 0 failed" line. What the
scenario saved is then read in the database with its own shell (sqlite3,
psql), and the application's output must hold no sanitizer report. Every
program started here is stopped by its process ID however the test ends.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

from child_processes import Children, exit_on_signals, wait_for  # noqa: E402
from seeded_databases import PostgresDatabase, run, sqlite  # noqa: E402

SEEDS = os.path.join(SOURCE, "ovaccess/database/access/tests")
WRAPPER = os.path.join(HERE, "data/OVTestClientApplication.vla")
MODEL = os.path.join(SEEDS, "Company.ovmodeld")
SCENARIO_SECONDS = 120


def statements(path):
    with open(path) as seed:
        return [line for line in seed.read().splitlines() if line and not line.startswith("--")]


class SQLite:
    def __init__(self, work):
        self.file = os.path.join(work, "company.sqlite")
        run(["sqlite3", "-batch", self.file, "\n".join(statements(os.path.join(SEEDS, "company-sqlite.sql")))])
        self.source = "Driver=SQLite3\nDatabase=%s\nTimeout=5000\n" % self.file

    def sql(self, statement):
        return sqlite(self.file, statement)

    def drop(self):
        pass


class PostgreSQL(PostgresDatabase):
    def __init__(self, work, state_file):
        super().__init__(state_file, "javaclient_http", os.path.join(SEEDS, "company-postgresql.sql"))
        self.source = self.data_source()


def text_of(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def start_application(children, arguments, work):
    """Answers the URL the application printed once it listens."""
    log = os.path.join(work, "app.out")
    ini = os.path.join(work, "odbc.ini")
    env = dict(os.environ, TARVO_ROOT=arguments.build, ODBCSYSINI=os.path.join(arguments.build, "odbc"), ODBCINI=ini,
               VL_TEST_WRAPPER=WRAPPER, OVTEST_COMPANY_MODEL=MODEL)
    process = children.start([arguments.program, "-VLListenAddress", "127.0.0.1", "-VLDirectConnectEnabled", "YES",
                              "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora", "-VLWorkerThreadCount", "2",
                              "-VLJavaClientInitialPages", "(Main, Plain)"],
                             log, env=env)
    marker = "Your application's URL is:"

    def printed():
        if process.poll() is not None:
            raise AssertionError("the application ended at start-up with status %s:\n%s"
                                 % (process.returncode, text_of(log)))
        lines = text_of(log).splitlines()
        for i, line in enumerate(lines[:-1]):
            if line.endswith(marker):
                return lines[i + 1].rsplit("] ", 1)[-1].strip()
        return None
    return process, wait_for("the application to print its URL", 60, printed, interval=0.1)


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "program", "jar", "java"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--database", choices=("sqlite", "postgres"), required=True)
    parser.add_argument("--postgres-state", default=None)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix="javaclient-http-")
    database = None
    passed = False
    try:
        if arguments.database == "sqlite":
            database = SQLite(work)
        else:
            database = PostgreSQL(work, arguments.postgres_state
                                  or os.path.join(arguments.build, "postgres-fixture.state"))
        with open(os.path.join(work, "odbc.ini"), "w") as ini:
            ini.write("[OVTestCompany]\n" + database.source)
        with Children() as children:
            application, url = start_application(children, arguments, work)
            scenario = children.start([arguments.java, "-cp", arguments.jar, "ClientScenario", url],
                                      os.path.join(work, "scenario.out"))
            try:
                status = scenario.wait(timeout=SCENARIO_SECONDS)
            except subprocess.TimeoutExpired:
                status = "timed out after %d s" % SCENARIO_SECONDS
            output = text_of(os.path.join(work, "scenario.out"))
            print(output)
            check(status == 0, "ClientScenario ended with status %s" % status)
            check(re.search(r"^\d+ passed, 0 failed$", output, re.M), "no \"N passed, 0 failed\" line")
            check(application.poll() is None, "the application ended during the scenario")
            children.stop(application)
        # What the scenario saved, as the database's own shell reads it.
        for statement, expected in [
                ('SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 1', "Renamed by client"),
                ('SELECT "NAME" FROM "DEPARTMENT" WHERE "DEPT_ID" = 2', "Changed elsewhere"),
                ("""SELECT count(*) FROM "DEPARTMENT" WHERE "NAME" = 'Inserted by client'""", "1")]:
            stored = database.sql(statement)
            check(stored == expected, "%s: %r, not %r" % (statement, stored, expected))
        log = text_of(os.path.join(work, "app.out"))
        for report in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            check(report not in log, "the application's output holds %r" % report)
        passed = True
    finally:
        if not passed:
            print("---- app.out:\n%s" % text_of(os.path.join(work, "app.out"))[-8000:])
        if database:
            database.drop()
        shutil.rmtree(work, ignore_errors=True)
    print("javaclient_http_%s: passed" % arguments.database)


if __name__ == "__main__":
    main()
