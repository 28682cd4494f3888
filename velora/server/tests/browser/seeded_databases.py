"""The databases a test seeds and reads with the databases' own shells: a
SQLite file, or a database of the test's own on the PostgreSQL fixture's
server (scripts/postgres-fixture), reached over its socket and dropped at
the end."""

import os
import subprocess


def run(argv, stdin=subprocess.DEVNULL):
    """Answers a tool's output. Strict UTF-8 both ways: bytes that are not
    UTF-8 fail the test."""
    env = dict(os.environ, PGCLIENTENCODING="UTF8", LC_ALL="C.UTF-8")
    done = subprocess.run(argv, stdin=stdin, capture_output=True, text=True, encoding="utf-8", errors="strict",
                          timeout=60, env=env)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(argv), done.returncode, done.stderr))
    return done.stdout.rstrip("\n")


def sqlite(file, statement):
    return run(["sqlite3", "-batch", "-separator", "|", file, statement])


class PostgresDatabase:
    """A database named after the test and its process, made anew on the
    fixture's server and filled from a seed file."""

    def __init__(self, state_file, prefix, seed):
        try:
            with open(state_file) as state:
                self.socket_dir, self.port = state.read().split()[:2]
        except (OSError, ValueError):
            raise AssertionError("no PostgreSQL server: %s does not name one (scripts/postgres-fixture start)"
                                 % state_file) from None
        self.database = "%s_%d" % (prefix, os.getpid())
        self.made = False
        self.psql("postgres", "-c", "DROP DATABASE IF EXISTS %s" % self.database)
        self.psql("postgres", "-c", "CREATE DATABASE %s" % self.database)
        self.made = True
        self.psql(self.database, "-v", "ON_ERROR_STOP=1", "-f", seed)

    def data_source(self):
        """The lines of an ODBC data source for this database."""
        return ("Driver=PostgreSQL ANSI\nServername=%s\nPort=%s\nDatabase=%s\nUsername=postgres\n"
                % (self.socket_dir, self.port, self.database))

    def psql(self, database, *arguments):
        return run(["psql", "-X", "-q", "-A", "-t", "-h", self.socket_dir, "-p", self.port, "-U", "postgres",
                    "-d", database] + list(arguments))

    def sql(self, statement):
        return self.psql(self.database, "-c", statement)

    def drop(self):
        if self.made:
            self.psql("postgres", "-c", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.database)
