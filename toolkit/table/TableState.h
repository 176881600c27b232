#pragma once

// The state of a client table and of the data source bound to it.
enum class TableState
{
    Inactive, // closed
    Browse,   // open, no pending change
    Edit,     // the current row is being changed
    Insert    // a new row is being made
};

// Whether a row is being edited or inserted: its values sit in the edit buffer until post or cancel.
constexpr bool IsEditing(TableState state)
{
    return state == TableState::Edit || state == TableState::Insert;
}
