"""Runs one of the tree-check scripts on a small tree of its own, for their tests."""
import os
import subprocess
import sys
import tempfile


def run_on_tree(script, files):
    """The script's exit code and output on a temporary tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as out:
                out.write(text)
        run = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        return run.returncode, run.stdout


def expect_outcomes(test, check, cases):
    """Each (case, tree, line) passes when line is None, else fails printing that line."""
    for name, tree, expected in cases:
        with test.subTest(name):
            code, output = check(tree)
            if expected is None:
                test.assertEqual((code, output), (0, ''))
            else:
                test.assertEqual(code, 1, output)
                test.assertIn(expected, output.splitlines())
