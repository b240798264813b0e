#pragma once

// One load of libFolvex.so (dlopen), shared by the binding that loaded it and the buffers it handed
// out, so a buffer can still be given back after the binding has let the library go.

#include <QString>

#include <memory>

class FolvexModule
{
public:
    // Loads the library; null with the loader's error text when it cannot be loaded.
    static std::shared_ptr<FolvexModule> load(const QString &path, QString &error);
    ~FolvexModule();
    FolvexModule(const FolvexModule &) = delete;
    FolvexModule &operator=(const FolvexModule &) = delete;

    // The export's address, null when the library has no such export.
    void *symbol(const char *name) const;

    // The export typed as Folvex/Folvex.h declares it: FOLVEX_EXPORT(module, PageHtml).
    template <typename Function> Function function(const char *name) const
    {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    explicit FolvexModule(void *handle) : m_handle(handle) {}
    void *m_handle;
};

#define FOLVEX_EXPORT(module, name) (module)->template function<decltype(&::name)>(#name)
