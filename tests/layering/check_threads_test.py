#!/usr/bin/env python3
"""scripts/check-threads on small trees: which sources it refuses. Usage: check_threads_test.py SCRIPT"""
import os
import sys
import unittest

from script_on_tree import expect_outcomes, run_on_tree

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../scripts/check-threads')


def check(files):
    """The script's exit code and output on a tree of {path: text}."""
    return run_on_tree(SCRIPT, files)


class CheckThreadsTest(unittest.TestCase):
    def test_refusals(self):
        # (case, tree, the line the script must print or None for a pass)
        cases = [
            ('owned threads', {'shell/src/a.cpp': 'std::jthread worker([] {});\nthreads.start(body);\n'}, None),
            ('words about detaching', {'apps/desktop/src/b.cpp': '// never .detach() here\nlog("x.detach()");\n'}, None),
            ('tests may detach', {'tests/t.cpp': 'std::thread(f).detach();\n'}, None),
            ('the owner on its own thread', {'apps/desktop/src/support/owned_threads.cpp': 'entry.thread.detach();\n'},
             None),
            ('a detached std::thread', {'shell/src/c.cpp': 'int x;\n/* a\n b */ std::thread(f)\n    .detach();\n'},
             'shell/src/c.cpp:4: a thread is detached; give it an owner that joins it'),
            ('a detached pthread', {'apps/desktop/src/os/d.h': 'void f() { pthread_detach(id); }\n'},
             'apps/desktop/src/os/d.h:1: a thread is detached; give it an owner that joins it'),
        ]
        expect_outcomes(self, check, cases)


if __name__ == '__main__':
    unittest.main()
