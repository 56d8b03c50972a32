# Without load_module the Python module finds its effect module beside itself, in the plug-ins
# folder of its own prefix as installed, or in the build tree, in that order; with none of them
# its first use is a FileNotFoundError that lists the places it looked.
import os
import shutil
import subprocess
import sys

import pytest

from conftest import MODULE

import lithara_outer_glow as glow

EXTENSION = glow.__file__
PRINT_MODULE = "import lithara_outer_glow as glow; print(glow.module_path())"


def fresh_interpreter(folder, script=PRINT_MODULE):
    return subprocess.run([sys.executable, "-c", script], env={**os.environ, "PYTHONPATH": str(folder)},
                          capture_output=True, text=True)


def test_the_build_tree_finds_the_module_built_beside_it():
    done = fresh_interpreter(os.path.dirname(EXTENSION))
    assert done.returncode == 0, done.stderr
    assert os.path.samefile(done.stdout.strip(), MODULE)


@pytest.mark.parametrize("layout", ["beside", "installed"])
def test_a_copied_module_finds_the_effect_module_of_its_layout(tmp_path, layout):
    python_dir = tmp_path / "lib" / "python3" / "dist-packages"
    python_dir.mkdir(parents=True)
    shutil.copy(EXTENSION, python_dir)
    effect_dir = python_dir if layout == "beside" else tmp_path / "lib" / "velmora" / "plug-ins"
    effect_dir.mkdir(parents=True, exist_ok=True)
    shutil.copy(MODULE, effect_dir)
    done = fresh_interpreter(python_dir, PRINT_MODULE + "; print(tuple(glow.render(__import__('numpy').zeros((2, 2, 4), 'u1'))[1]))")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == [str(effect_dir / os.path.basename(MODULE)), "(5, 5)"]


def test_without_an_effect_module_the_first_use_names_the_places_looked(tmp_path):
    shutil.copy(EXTENSION, tmp_path)
    script = "import lithara_outer_glow as glow\ntry:\n    glow.describe()\nexcept FileNotFoundError as e:\n    print(e)"
    done = fresh_interpreter(tmp_path, script)
    assert done.returncode == 0, done.stderr
    assert "no effect module found beside lithara_outer_glow; looked for " + str(tmp_path / os.path.basename(MODULE)) in done.stdout
    assert "load_module(path)" in done.stdout
