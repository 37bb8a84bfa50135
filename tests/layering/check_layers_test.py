#!/usr/bin/env python3
"""scripts/check-layers on small trees: which includes it refuses. Usage: check_layers_test.py SCRIPT"""
import os
import sys
import unittest

from script_on_tree import expect_outcomes, run_on_tree

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../scripts/check-layers')


def check(files):
    """The script's exit code and output on a tree of {path: included paths}."""
    return run_on_tree(SCRIPT, {path: ''.join(f'#include "{name}"\n' for name in included)
                                for path, included in files.items()})


CORE = 'apps/desktop/src/'
SHELL = 'shell/src/'


class CheckLayersTest(unittest.TestCase):
    def test_refusals(self):
        # (case, tree, the line the script must print or None for a pass)
        cases = [
            ('down the shell', {SHELL + 'commands/c.h': ['framework/f.h', 'root/r.h'], SHELL + 'framework/f.h': [],
                                SHELL + 'root/r.h': ['framework/f.h']}, None),
            ('the top includes every floor', {SHELL + 'entry/main.cpp': ['setup/s.h', 'framework/gtk/g.h'],
                                              SHELL + 'setup/s.h': [], SHELL + 'framework/gtk/g.h': []}, None),
            ('framework up to commands', {SHELL + 'framework/f.h': ['commands/c.h'], SHELL + 'commands/c.h': []},
             'shell/src/framework/f.h:1: includes shell/src/commands/c.h from a higher layer'),
            ('the fake up to app_context', {SHELL + 'framework/fake/fake.cpp': ['app_context/a.h'],
                                            SHELL + 'app_context/a.h': []},
             'shell/src/framework/fake/fake.cpp:1: includes shell/src/app_context/a.h from a higher layer'),
            ('a low folder up to entry', {SHELL + 'coordinator/c.cpp': ['entry/e.h'], SHELL + 'entry/e.h': []},
             'shell/src/coordinator/c.cpp:1: includes shell/src/entry/e.h from a higher layer'),
            ('one floor both ways', {SHELL + 'ui_bridge/u.h': ['window_policy/w.h'],
                                     SHELL + 'window_policy/w.h': [], SHELL + 'window_policy/w.cpp': ['ui_bridge/u.h']},
             'folders of one layer include each other: ui_bridge -> window_policy -> ui_bridge'),
            ('a shell folder without a floor', {SHELL + 'newcomer/n.h': []},
             'shell/src/newcomer/n.h: no layer is set for "shell/newcomer" (scripts/check-layers)'),
            ('the core up to the shell', {CORE + 'core/c.h': ['framework/f.h'], SHELL + 'framework/f.h': []},
             'apps/desktop/src/core/c.h:1: includes shell/src/framework/f.h from a higher layer'),
        ]
        expect_outcomes(self, check, cases)


if __name__ == '__main__':
    unittest.main()
