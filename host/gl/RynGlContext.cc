#include "RynGlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "RynGlConstants.h"
#include "RynGlDevices.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"

struct RynGlContextObject {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

/**
 * Owns the one EGL context of the process and lends it to one block at a time.
 * Thread-safe: any thread may call perform().
 */
class SharedGlContext {
public:
    static SharedGlContext &instance() {
        // Never destroyed: blocks may still run while static destructors do.
        static SharedGlContext *shared = new SharedGlContext;
        return *shared;
    }

    bool isPerformingOnThisThread() const {
        return owner.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

    /// Creates the context, once; later calls return at once, or when the first one has created it.
    void ensureCreated() {
        std::call_once(created, [this] { create(); });
    }

    template <typename Block>
    void perform(Block &&block) {
        ensureCreated();
        if (!usable) return;

        // A nested perform on the owning thread: the context is current already and the lock is ours.
        if (isPerformingOnThisThread()) {
            block(&object);
            return;
        }

        std::lock_guard<std::mutex> hold(lock);
        // eglMakeCurrent binds for the thread's current client API, which is per thread.
        eglBindAPI(EGL_OPENGL_API);
        if (!eglMakeCurrent(object.display, EGL_NO_SURFACE, EGL_NO_SURFACE, object.context)) {
            RynLog(__FILE__, __LINE__, __func__, "Error: eglMakeCurrent() failed: 0x%x", eglGetError());
            return;
        }
        owner.store(std::this_thread::get_id(), std::memory_order_release);

        // Release the context even if the block throws: the next block may come from another thread.
        struct Release {
            SharedGlContext &shared;
            ~Release() {
                shared.owner.store(std::thread::id(), std::memory_order_release);
                eglMakeCurrent(shared.object.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
        } release{*this};
        block(&object);
    }

private:
    SharedGlContext() = default;

    void create();

    RynGlContextObject object;
    std::once_flag created;
    bool usable = false;                   // written once under `created`, read after it
    std::mutex lock;                       // held by the thread running a block, for the block's duration
    std::atomic<std::thread::id> owner{};  // the thread holding `lock`, or none
};

/// The display of the device chosen with --ryn-gpu (RynGlDevices.h), else Mesa's surfaceless one; EGL_NO_DISPLAY
/// when there is none (logged).
EGLDisplay openDisplay() {
    const int device = ryn::chosenGlDevice();
    if (device >= 0) {
        std::string error;
        void *display = ryn::glDeviceDisplay(device, error);
        if (!display) RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't use GPU %d: %s", device, error.c_str());
        return display ? static_cast<EGLDisplay>(display) : EGL_NO_DISPLAY;
    }
    const char *clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        RynLog(__FILE__, __LINE__, __func__, "Error: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless).");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        RynLog(__FILE__, __LINE__, __func__, "Error: eglGetPlatformDisplayEXT() is missing.");
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

void SharedGlContext::create() {
    EGLDisplay display = openDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't initialise the EGL display: 0x%x", eglGetError());
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        RynLog(__FILE__, __LINE__, __func__, "Error: EGL can't bind desktop OpenGL: 0x%x", eglGetError());
        return;
    }

    // No surface ever: a config-less context where supported, else any desktop-GL config.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    const char *displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!displayExtensions || !strstr(displayExtensions, "EGL_KHR_no_config_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            RynLog(__FILE__, __LINE__, __func__, "Error: No EGL config for desktop OpenGL.");
            return;
        }
    }

    // Asking for 2.1 gets a compatibility context: the highest compatibility version the driver has.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't create the OpenGL context: 0x%x", eglGetError());
        return;
    }
    object.display = display;
    object.context = context;
    usable = true;

    if (RynIsDebugEnabled() && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        RynLog(__FILE__, __LINE__, __func__, "OpenGL %s, GLSL %s, %s", glGetString(GL_VERSION),
               glGetString(GL_SHADING_LANGUAGE_VERSION), glGetString(GL_RENDERER));
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

}  // namespace

/**
 * The thread that creates the context ahead of the first block, joined by finish() (and at the latest by the static
 * destructors, though by then EGL's own exit-time clean-up may have run beside it: a program calls finish() before
 * it exits). Thread-safe: any thread may call start() and finish().
 */
class ContextPreparer {
public:
    static ContextPreparer &instance() {
        static ContextPreparer preparer;
        return preparer;
    }
    ~ContextPreparer() { finish(); }
    void start() {
        std::lock_guard<std::mutex> hold(lock);
        if (started) return;
        started = true;
        thread = std::thread([] { SharedGlContext::instance().ensureCreated(); });
    }
    void finish() {
        std::lock_guard<std::mutex> hold(lock);
        if (thread.joinable()) thread.join();
    }

private:
    std::mutex lock;  // guards `started` and `thread`
    bool started = false;
    std::thread thread;
};

void RynGlContext_prepareInBackground(void) {
    try {
        ContextPreparer::instance().start();
    } catch (const std::exception &e) {
        // No thread: the first block creates the context, as it would have anyway.
        RynLog(__FILE__, __LINE__, __func__, "Couldn't start creating the GL context ahead: %s", e.what());
    }
}

void RynGlContext_finishPreparation(void) {
    ContextPreparer::instance().finish();
}

void RynGlContext_finishForExit(void) {
    ContextPreparer::instance().finish();
    // Every segment this process makes comes from the pool: none is left for the exit handler to unlink.
    RynIoSurfacePool_fini();
}

void RynGlContext_perform(const std::function<void(RynGlContext context)> &block) {
    SharedGlContext::instance().perform(block);
}

void RynGlContext_performF(void *userContext, RynGlContextFunction function) {
    if (!function) return;
    try {
        SharedGlContext::instance().perform([&](RynGlContext context) { function(context, userContext); });
    } catch (const std::exception &e) {
        RynLog(__FILE__, __LINE__, __func__, "Error: GL block failed: %s", e.what());
    } catch (...) {
        RynLog(__FILE__, __LINE__, __func__, "Error: GL block failed.");
    }
}

bool RynGlContext_isOpenGL32Core(RynGlContext) {
    return false;
}

bool RynGlContext_isPerformingOnThisThread(void) {
    return SharedGlContext::instance().isPerformingOnThisThread();
}

void RynGlContext__logErrors(const char *file, unsigned int line, const char *function) {
    // GL keeps one flag per error kind; a bounded loop also ends if GL keeps reporting.
    for (int i = 0; i < 16; ++i) {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        char *name = RynGl_stringForConstant(error);
        RynLog(file, line, function, "OpenGL error %d (%s)", static_cast<int>(error), name);
        free(name);
    }
}
