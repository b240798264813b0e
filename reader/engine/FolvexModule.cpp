#include "reader/engine/FolvexModule.h"

#include <QFile>

#include <dlfcn.h>

std::shared_ptr<FolvexModule> FolvexModule::load(const QString &path, QString &error)
{
    dlerror();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char *text = dlerror();
        error = text ? QString::fromLocal8Bit(text) : QString();
        return nullptr;
    }
    return std::shared_ptr<FolvexModule>(new FolvexModule(handle));
}

FolvexModule::~FolvexModule()
{
    dlclose(m_handle);
}

void *FolvexModule::symbol(const char *name) const
{
    return dlsym(m_handle, name);
}
