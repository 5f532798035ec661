# 沙箱默认策略：双均线示例
# init 在策略启动时运行一次，设置股票池与参数。


def init(context):
    set_universe(__DEFAULT_UNIVERSE__)
    context.fast = 5
    context.slow = 20


def handle_bar(context, bar_dict):
    # 在这里编写每根 K 线到来时的交易逻辑。
    pass
