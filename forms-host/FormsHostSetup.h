#pragma once

// What the forms host registers with the framework before it opens a page: the data-item dictionary, the
// script data types, every control type and the form parser component. Runs once per process.
void RegisterFormsHostClasses();
