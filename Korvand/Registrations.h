#pragma once

// What the loader registers with the framework before its dialog opens: the data-item dictionary and the
// framework's script classes. The control types of the forms runtime join the list when that library is
// linked into the loader.
void RegisterLoaderClasses();
