"""Builds the zuv package: the extension compiles the library's own sources
(../src), so no other build of the library is needed.

    pip install --no-build-isolation ./python     (from the repository root)
"""

import glob
import os

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Every source of the library, whatever is added to it later.
library_sources = sorted(glob.glob(os.path.join(ROOT, "src", "**", "*.cpp"), recursive=True))
# The headers too: an extension is rebuilt only when one of its inputs is
# newer than it, and most of the library lives in headers.
library_headers = sorted(
    glob.glob(os.path.join(ROOT, "src", "**", "*.h"), recursive=True)
    + glob.glob(os.path.join(ROOT, "include", "*.h*"))
)
if not library_sources:
    raise SystemExit("zuv: no library sources under " + os.path.join(ROOT, "src"))

ParallelCompile("ZUV_BUILD_JOBS").install()

setup(
    name="zuv",
    version="1.0.0",
    description="Japanese text conversion between JIS byte encodings",
    packages=["zuv"],
    package_data={"zuv": ["__init__.pyi", "py.typed"]},
    python_requires=">=3.9",
    ext_modules=[
        Pybind11Extension(
            "zuv._zuv",
            [os.path.join(HERE, "src", "_zuv.cpp")] + library_sources,
            include_dirs=[os.path.join(ROOT, "include"), os.path.join(ROOT, "src")],
            depends=library_headers,
            cxx_std=20,
            extra_compile_args=["-O2"],
        )
    ],
    cmdclass={"build_ext": build_ext},
    zip_safe=False,
)
