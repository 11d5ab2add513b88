/*
 * Supplies the destructor body that every implementing manager's destructor ends in.
 */
#include "launcher/IGameManager.h"

namespace Morrow {

IGameManager::~IGameManager() = default;

} // namespace Morrow
