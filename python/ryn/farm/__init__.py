"""Distributed rendering on Dask: an animation split into chunks of frames, each rendered on a worker by
``ryn-runner render --frame-range``, the PNG files handed back to this client and written in order, so that the end
result is exactly the files one ``ryn-runner render`` makes. See docs/farm.md; run as ``python3 -m ryn.farm``.
"""

from .chunk import ChunkFailed, ChunkRequest, ChunkResult, render_chunk
from .pattern import OutputPattern, PatternError
from .render import FarmError, FarmRender, plan_chunks

__all__ = ["ChunkFailed", "ChunkRequest", "ChunkResult", "FarmError", "FarmRender", "OutputPattern", "PatternError",
           "plan_chunks", "render_chunk"]
