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
