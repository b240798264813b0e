#pragma once

// What the loader registers with the framework before its dialog opens, once and in this order: the
// control types of the forms runtime, the data-item dictionary, and the form-side data types.
void RegisterLoaderClasses();
