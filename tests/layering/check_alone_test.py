#!/usr/bin/env python3
"""scripts/check-alone on a small batched build: which files it names. Usage: check_alone_test.py SCRIPT"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../scripts/check-alone')

# b.cpp uses std::string and includes nothing: it compiles only after a.cpp in their batch.
SOURCES = {
    'a.cpp': '#include <string>\nstd::string a() { return "a"; }\n',
    'b.cpp': 'std::string b() { return "b"; }\n',
}
# A file the build generates, in the batch as well, is not ours to check.
GENERATED = 'std::string generated() { return "g"; }\n'


def run(root, batch, excepted=()):
    build = os.path.join(root, 'build')
    os.makedirs(os.path.join(build, 'Unity'))
    for name, text in SOURCES.items():
        with open(os.path.join(root, name), 'w') as out:
            out.write(text)
    with open(os.path.join(build, 'generated.cpp'), 'w') as out:
        out.write(GENERATED)
    members = [os.path.join(root, name) for name in batch] + [os.path.join(build, 'generated.cpp')]
    unity = os.path.join(build, 'Unity', 'unity_0_cxx.cxx')
    with open(unity, 'w') as out:
        out.write(''.join(f'#include "{m}"\n\n' for m in members))
    entry = {'directory': build, 'file': unity, 'command': f'c++ -std=c++20 -Werror -MD -MF x.d -o x.o -c {unity}'}
    with open(os.path.join(build, 'compile_commands.json'), 'w') as out:
        json.dump([entry], out)
    arguments = []
    for name in excepted:
        # A build without batches that compiles this file alone.
        alone = os.path.join(root, 'alone')
        os.makedirs(alone, exist_ok=True)
        with open(os.path.join(alone, 'build.ninja'), 'w') as out:
            out.write(f'rule cxx\n  command = c++ -c $in -o $out\nbuild b.o: cxx {os.path.join(root, name)}\n'
                      'build program: phony b.o\n')
        arguments += ['--except', f'{alone}:program']
    done = subprocess.run([sys.executable, SCRIPT, '-j', '2'] + arguments + [build], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class CheckAloneTest(unittest.TestCase):
    def test_outcomes(self):
        # (case, batch members, files an unbatched build compiles, exit code, files named as failing)
        cases = [
            ('a batch member that leans on its batch-mate', ['a.cpp', 'b.cpp'], [], 1, ['b.cpp']),
            ('members that include what they use', ['a.cpp'], [], 0, []),
            # Nothing comes before the first member of a batch: the batched build compiles it as
            # alone, and fails there if it must.
            ('the first member of a batch', ['b.cpp', 'a.cpp'], [], 0, []),
            ('one an unbatched build proves', ['a.cpp', 'b.cpp'], ['b.cpp'], 0, []),
        ]
        for name, batch, excepted, code, named in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                status, output = run(root, batch, excepted)
                self.assertEqual(status, code, output)
                failing = sorted(os.path.basename(line.split()[1]) for line in output.splitlines()
                                 if line.endswith('does not compile alone (does it include what it uses?)'))
                self.assertEqual(failing, named, output)


if __name__ == '__main__':
    unittest.main()
