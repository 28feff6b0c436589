"""The Python client against a real composition: typed requests and their replies, telemetry as an iterator,
pixels read from shared surfaces, and a composition that dies."""

import os
import signal
import struct
import subprocess
import tempfile

import numpy
import pytest

import ryn
from conftest import surfaces_made_by, wait_for
from ryn.private_folder import make_private_folder, remove_private_folder, sweep_abandoned_private_folders
from ryn.protocol import TelemetryKind

HALVES = """
void main() {
    gl_FragColor = gl_FragCoord.y > iResolution.y * 0.5 ? vec4(1.0, 0.5, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);
}
"""


@pytest.fixture
def composition(composition_path):
    with ryn.Composition(composition_path, stderr=subprocess.DEVNULL) as running:
        yield running


def render_one(composition, width, height, time=0.0):
    composition.control.set_published_input_values({"time": time, "width": width, "height": height})
    composition.drain_events()
    composition.fire(["time", "width", "height"])
    composition.wait_for_event_finished(30)


def test_requests_get_typed_replies(composition):
    control = composition.control
    assert control.get_published_input_names() == ["time", "width", "height"]
    assert control.get_published_input_types() == ["RynReal", "RynInteger", "RynInteger"]
    assert all(isinstance(details, dict) for details in control.get_published_input_details())
    assert control.get_published_output_names() == ["outputImage"]
    assert control.get_published_output_types() == ["RynImage"]
    control.set_published_input_values([("width", 320), ("height", 240)])
    assert ryn.decode(control.get_published_input_value("width")) == 320
    assert control.get_published_input_value("no such input") is None
    control.set_port_value("ChangeSpeed:speed", 2.5)
    assert ryn.decode(control.get_input_port_value("ChangeSpeed:speed")) == 2.5
    assert control.get_input_port_value("NoSuchNode:port") is None
    assert isinstance(control.get_input_port_summary("ChangeSpeed:speed"), str)
    assert composition.image_output_name() == "outputImage"
    assert composition.read_image() is None, "nothing rendered yet"
    control.pause()
    control.unpause()


def test_an_unknown_request_is_refused(composition):
    with pytest.raises(ryn.RequestRefused, match=r"doesn't know the request 29"):
        composition.control.request(29)
    # The socket still works after a refusal.
    assert composition.control.get_published_output_names() == ["outputImage"]


def test_telemetry_is_an_iterator_of_typed_messages(composition):
    control = composition.control
    control.subscribe_events()
    summary = control.subscribe_output_port_data("ImageWithShadertoy:shaderImage")
    assert summary is not None
    with composition.telemetry(idle_timeout=30) as telemetry:
        assert telemetry.wait_until_connected(10)
        render_one(composition, 32, 16)
        seen = []
        # The published output's update may come after the event's end.
        for message in telemetry:
            seen.append(message)
            if {TelemetryKind.EVENT_FINISHED, TelemetryKind.PUBLISHED_OUTPUT_PORTS_UPDATED} <= {m.kind for m in seen}:
                break
    kinds = {message.kind for message in seen}
    assert TelemetryKind.STATS not in kinds, "heartbeats are left out unless asked for"
    started = [m.node for m in seen if m.kind == TelemetryKind.NODE_EXECUTION_STARTED]
    assert "ImageWithShadertoy" in started
    published = [m for m in seen if m.kind == TelemetryKind.PUBLISHED_OUTPUT_PORTS_UPDATED]
    assert published and published[0].port == "outputImage" and published[0].data
    image_updates = [m for m in seen if m.kind == TelemetryKind.OUTPUT_PORTS_UPDATED and
                     m.port == "ImageWithShadertoy:shaderImage"]
    assert image_updates and "32" in image_updates[-1].summary, "a port subscribed to data has its summary"
    control.unsubscribe_output_port_data("ImageWithShadertoy:shaderImage")
    control.unsubscribe_events()


def test_pixels_arrive_upright_in_their_colours(composition_path):
    frames = list(ryn.render(2, size=(16, 8), shader=HALVES, depth=8, executable=composition_path,
                             stderr=subprocess.DEVNULL))
    assert [index for index, _ in frames] == [0, 1]
    for _, image in frames:
        assert image.shape == (8, 16, 4) and image.dtype == numpy.uint8
        assert (abs(image[:4].astype(int) - [255, 128, 0, 255]) <= 1).all(), "orange on top"
        assert (image[4:] == [0, 0, 255, 255]).all(), "blue below"


def test_rendered_frames_are_ryn_runners_raw_frames(composition_path, runner_path):
    options = ["--size", "40x24", "--time", "0.25", "--fps", "12", "--frames", "5"]
    raw = subprocess.run([runner_path, "render", *options, "--jobs", "1", "--out", "-", "-q"], check=True,
                         stdout=subprocess.PIPE).stdout
    size = 40 * 24 * 4
    frames = list(ryn.render(5, start=0.25, fps=12, size=(40, 24), frame_range=(2, 5), executable=composition_path,
                             stderr=subprocess.DEVNULL))
    assert [index for index, _ in frames] == [2, 3, 4]
    for index, image in frames:
        assert image.tobytes() == raw[index * size:(index + 1) * size], f"frame {index}"


RAMP_AND_BEYOND = """
void main() {
    gl_FragColor = vec4(gl_FragCoord.x / iResolution.x, 4.0, -0.5, 1.0);
}
"""


def test_deeper_frames_keep_their_depth(composition_path, runner_path, tmp_path):
    # 16 bits: a ramp of 1024 columns has more than 256 levels, and equals ryn-runner's raw 16-bit frames.
    (tmp_path / "ramp.glsl").write_text(RAMP_AND_BEYOND)
    options = ["--size", "1024x2", "--frames", "1", "--depth", "16", "--bits", "16", "--shader",
               str(tmp_path / "ramp.glsl")]
    raw = subprocess.run([runner_path, "render", *options, "--out", "-", "-q"], check=True,
                         stdout=subprocess.PIPE).stdout
    [(_, image)] = list(ryn.render(1, size=(1024, 2), shader=RAMP_AND_BEYOND, depth=16, bits=16,
                                   executable=composition_path, stderr=subprocess.DEVNULL))
    assert image.dtype == numpy.uint16 and image.shape == (2, 1024, 4)
    assert image.tobytes() == raw
    assert len(numpy.unique(image[0, :, 0])) > 256
    # Floats: the shader's own values, beyond 0 to 1.
    [(_, image)] = list(ryn.render(1, size=(4, 2), shader=RAMP_AND_BEYOND, depth=32, bits=32,
                                   executable=composition_path, stderr=subprocess.DEVNULL))
    assert image.dtype == numpy.float32
    assert image[0, 0, 1] == 4.0 and image[0, 0, 2] == -0.5 and image[0, 0, 3] == 1.0
    with pytest.raises(ValueError):
        ryn.Composition(composition_path, bits=12)


def test_a_composition_that_dies_is_reported(composition):
    os.kill(composition.pid, signal.SIGKILL)
    with pytest.raises(ryn.CompositionEnded):
        for _ in range(100):
            composition.control.get_published_input_names()
    assert composition.describe_exit() == "was killed by signal 9 (SIGKILL)"


def test_closing_leaves_nothing_behind(composition_path):
    with ryn.Composition(composition_path, stderr=subprocess.DEVNULL) as running:
        render_one(running, 24, 16)
        assert running.read_image().shape == (16, 24, 4)
        folder, pid = running.folder, running.pid
        assert os.path.isdir(folder) and os.stat(folder).st_mode & 0o777 == 0o700
    assert not os.path.exists(folder)
    assert running.exit_status == 0
    wait_for(lambda: not surfaces_made_by({pid}), what="the composition's surfaces being unlinked")


def test_a_missing_composition_is_a_clear_error(tmp_path):
    with pytest.raises(ryn.RynError, match="no composition executable at"):
        ryn.Composition(str(tmp_path / "nothing"))


def segment(tmp_id, width, height, pixels, magic=b"RynSurf\x00", pixel_format=1, mode=0o600):
    """Writes a shared surface by hand; returns its path."""
    path = ryn.surfaces.surface_path(tmp_id)
    header = magic + struct.pack("<7I", 1, 64, width, height, width * 4, pixel_format, 0) + bytes(28)
    descriptor = os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, mode)
    with os.fdopen(descriptor, "wb") as out:
        out.write(header + pixels)
    return path


@pytest.mark.parametrize("case", ["magic", "format", "short", "group readable"])
def test_a_bad_surface_is_refused_before_any_pixel_is_read(case):
    surface_id = 0x7E570000 + os.getpid() % 0xFFFF
    pixels = bytes(2 * 2 * 4)
    arguments = {"magic": dict(magic=b"NotSurf\x00"), "format": dict(pixel_format=9), "short": {},
                 "group readable": dict(mode=0o640)}[case]
    path = segment(surface_id, 2, 2 if case != "short" else 3, pixels, **arguments)
    try:
        if case == "group readable":
            os.chmod(path, 0o640)
        with pytest.raises(ryn.SurfaceError):
            ryn.read_surface(surface_id)
        with open(path, "rb") as written:
            assert written.read()[32:36] == bytes(4), "not signalled"
    finally:
        os.unlink(path)


def test_a_surface_becomes_straight_rgba_top_row_first_and_is_signalled():
    surface_id = 0x7E580000 + os.getpid() % 0xFFFF
    # Bottom row: opaque blue (BGRA), half-transparent premultiplied red; top row: opaque green, transparent.
    pixels = bytes([255, 0, 0, 255, 0, 0, 64, 128, 0, 255, 0, 255, 0, 0, 0, 0])
    path = segment(surface_id, 2, 2, pixels)
    try:
        image = ryn.read_surface(surface_id)
        assert image.tolist() == [[[0, 255, 0, 255], [0, 0, 0, 0]], [[0, 0, 255, 255], [128, 0, 0, 128]]]
        with open(path, "rb") as written:
            assert written.read()[32:36] == struct.pack("<I", 1)
        premultiplied = ryn.read_surface(surface_id, straight=False)
        assert premultiplied[1, 1].tolist() == [64, 0, 0, 128]
    finally:
        os.unlink(path)


def test_private_folders_of_ended_clients_are_swept(monkeypatch):
    # A short parent: socket addresses must fit.
    tmp_path = tempfile.mkdtemp(prefix="ryn-t", dir="/tmp")
    monkeypatch.setenv("TMPDIR", tmp_path)
    ours = make_private_folder()
    name = os.path.basename(ours)
    # The same name with a start time no process of that pid has: its client has ended.
    prefix, suffix = name.rsplit("-", 1)
    namespace, pid, start = prefix.split("-")[2:5]
    gone = os.path.join(str(tmp_path), f"ryn-runner-{namespace}-{pid}-{int(start) + 1}-{suffix}")
    os.mkdir(gone, 0o700)
    open(os.path.join(gone, "control"), "w").close()
    assert sweep_abandoned_private_folders() == 1
    assert os.path.isdir(ours) and not os.path.exists(gone)
    remove_private_folder(ours)
    assert not os.path.exists(ours)
    os.rmdir(tmp_path)
