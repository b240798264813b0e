#pragma once

// What a request to the form-update page says it is. A person's save from a record form or a grid names,
// for every changed field, the value it read, so that the server never overwrites what someone else saved
// since. A program flow's update writes values it computed to the records its condition names; it reads
// nothing first, and says so with this mark in the request's operationType (3030) item, which no save of
// a person carries.
namespace formupdate
{
inline constexpr int kComputedUpdate = 2;
} // namespace formupdate
