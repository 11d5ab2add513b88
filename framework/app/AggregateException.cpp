#include "framework/app/AggregateException.h"

#include "framework/core/SafeFormat.h"

namespace Basalt {

AggregateException::AggregateException(std::vector<std::exception_ptr> innerExceptions)
    : m_innerExceptions(std::move(innerExceptions))
{
}

void AggregateException::AddException(std::exception_ptr e) { m_innerExceptions.push_back(std::move(e)); }

std::string AggregateException::TextOf(const std::exception_ptr& e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const AggregateException& a) {
        return a.ToString();
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string AggregateException::ToString() const
{
    if (m_innerExceptions.size() == 1)
        return TextOf(m_innerExceptions.front());
    std::string list = "[";
    for (size_t i = 0; i < m_innerExceptions.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += TextOf(m_innerExceptions[i]);
    }
    list += "]";
    return SafeFormat("[TaskException: InnerExceptions={0}]", list);
}

} // namespace Basalt
