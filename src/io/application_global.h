#pragma once

#include <QCoreApplication>

namespace io {

// A process-wide object created on first use and destroyed together with the
// application object, while queued calls can still be handled and before
// static destruction. instance() returns null once it is gone.
template <typename T>
class ApplicationGlobal {
public:
    static T* instance(T* (*create)())
    {
        if (!object && !destroyed) {
            object = create();
            qAddPostRoutine(&destroy);
        }
        return object;
    }

private:
    static void destroy()
    {
        delete object;
        object = nullptr;
        destroyed = true;
    }

    static inline T* object = nullptr;
    static inline bool destroyed = false;
};

} // namespace io
